#pragma once
// Saved previews: a print-data file written as "<name>.qdr" with copies of its
// form ("<name>.qdf"), its sub-forms ("<name>_FORMAT-<k>.qdf") and its pictures
// ("<name>_<picture file name>") in the same folder, the lines naming them
// rewritten to the copies, so the folder can be moved and opened again.

#include "print/Quendrix_Edit.h"

#include <QString>

// Writes the saved preview `qdrPath` ("<folder>/<name>.qdr") of dataFile and its
// form (empty: none). The .qdr is written whole or not at all; a sub-form or
// picture that cannot be copied keeps its line, the rest is saved. False with
// the reason in `error` when the data file cannot be read or the .qdr written.
bool SaveQdrPreview(const QString& dataFile, const QString& formFile, const QString& qdrPath, QString* error = nullptr);

// The settings a saved preview's header carries for the preview.
struct TQdrSavedHeader {
    QString FormFile;
    int PaperSize = 9;
    int OutPutPaper = 9;
    int Orientation = 0;
    int TopMargin = 0;
    int LeftMargin = 0;
    TQdrColor NetColor1 = 0, NetColor2 = 0, UserColor1 = 0, UserColor2 = 0;
    bool FormPrint = false;
};
// Reads the header of a saved preview; false when the file cannot be read or
// does not start with "*QUENDRIX*".
bool ReadQdrHeader(const QString& path, TQdrSavedHeader& header);
