#pragma once
// The export settings object: the identity and versions of the target program
// and of the installed accounting product, the options chosen in the wizard,
// the values copied from the chosen data set and the path of the intermediate
// file. It remembers the data set, the client name and the file path per
// target in the target program's INI file "Sorvel.ini" (read when created,
// written when destroyed). The unit also declares the export's exception and
// its own text splitter (ComDataExp::TMojiBunkatu, which splits with the
// comma-text rules of a string list, unlike the catalogue's strict splitter).

#include "platform/core/TDateTime.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

class TXmlSaveDoc;
struct _xmlNode;

// An error of the export run. Codes 6 and 16 are answered as information,
// every other code as an error.
class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const QString& NativeError, const QString& Context, int32_t ErrCode)
        : std::runtime_error(NativeError.toStdString()), FMessage(NativeError), FContext(Context),
          FErrorCode(ErrCode) {}

    const QString& Message() const { return FMessage; }
    const QString& Context() const { return FContext; }
    int32_t ErrorCode() const { return FErrorCode; }

private:
    QString FMessage;
    QString FContext;
    int32_t FErrorCode = 0;
};

namespace ComDataExp {

// Splits a text into items.
class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar value) { FDelimiter = value; }
    int32_t ItemCount() const { return FItemCount; }
    // The item; an empty text when AIndex is outside 0 .. ItemCount - 1.
    QString Item(int32_t AIndex) const { return ItemGetter(AIndex); }
    QString ItemGetter(int32_t AIndex) const;

    // Comma-text rules of a string list with the double quote as quote
    // character and Delimiter as delimiter: an item may be quoted (two quotes
    // inside stand for one), and outside quotes blanks and control characters
    // separate items as the delimiter does. An empty text gives one empty item.
    void Execute(const QString& AText);
    // Pieces of ALength characters from the start; a piece never ends with the
    // first half of a surrogate pair (it is one character shorter then), and
    // every piece holds at least one whole character, so the split always
    // advances. An empty text gives one empty item.
    void Execute(const QString& AText, int32_t ALength);
    void Clear();

private:
    QChar FDelimiter = u',';
    std::vector<QString> FMojiArray;
    int32_t FItemCount = 0;
};

} // namespace ComDataExp

// True when Version is above 0.0.0 and not below MinVersion. Each text is
// split at "." into major, minor and revision (one or two pieces: the rest 0;
// any other count: 0.0.0; a piece that is not a whole number: 0), and the
// three numbers are compared in turn, so "17.10.0" is above "17.9.0".
bool IsVersionAtLeast(const QString& Version, const QString& MinVersion);

// The installed accounting product's registry value: the last sub-key (as the
// registry lists them) of AppInfo.ComRegKey under HKEY_LOCAL_MACHINE whose
// lower-case name contains the lower-case AppInfo.RegKey followed by the
// major version as two digits gives the value. Empty when nothing is found.
void ReadProductRegistry(int32_t AMajor, const QString& AValueName, QString& AValue);

// The section of "Sorvel.ini" of a target ID; empty for an unknown ID.
QString fnExportIniSection(const QString& ARendoSakiId);

class TComDataExport {
public:
    // _EXEPATH is not used (the program's own path is); _EXPFILEPATH is the
    // path given by the parent program (empty when started alone);
    // _FUNCTIONID its function number (0 when started alone). Reads
    // "Sorvel.ini". EXPORTFILE is read and written only when IMPORTTYPE is 0
    // and no path was given: a path the parent passed is never replaced by the
    // one remembered for stand-alone runs.
    TComDataExport(const QString& _EXEPATH, const QString& _EXPFILEPATH, int32_t _FUNCTIONID);
    // Writes "Sorvel.ini" (a failure is logged; nothing is thrown).
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    // Writes the data node of the file; the income-tax descendant implements it.
    virtual void SetDataNode(TXmlSaveDoc& _XmlSaveDoc) = 0;

    // The header of the file: the document element REPORT with SYSTEM, then
    // BASIC by GYOUMUPREFIX (and FUNCTIONID for "ST14"). A prefix without a
    // BASIC layout raises EDataExportError of code 256.
    void SetSystemNode(TXmlSaveDoc& _XmlSaveDoc) const;
    void SetBasicNode(TXmlSaveDoc& _XmlSaveDoc) const;

    // The INI file "Sorvel.ini" of the target program.
    QString ExportIniFileName() const;
    // Writes the remembered values now (the destructor does the same); throws
    // platform::IniError when the file cannot be written.
    void WriteExportIni();

    const QString& EXECDRIVE() const { return FEXECDRIVE; }
    const QString& ComDocHome() const { return FComDocHome; }
    const QString& ComDocIni() const { return FComDocIni; }

    QString EXENAME;
    QString EXEPATH;
    QString RENDOCAPTION;
    QString RENDOSAKIAPP;
    QString RENDOSAKIID;
    int32_t IMPORTTYPE = 0;
    QString GYOUMUPREFIX;
    int32_t VERSION = 0;
    int32_t FUNCTIONID = 0;
    QString CONPGVER;
    QString PGNAME;
    QString PGVER;
    QString FMZPERMITVER;
    QString KOMONSAKI;
    int32_t KAIKEINENDO = 0;
    TDateTime JIGYONENDOFROM;
    TDateTime JIGYONENDOTO;
    int32_t SIME = 0;
    int32_t SYOTOKUSYURUI = 0;
    int32_t GENKA_HASUU1 = 0;
    bool UtiwakeOutFlg = false;
    QString DataFilePath;
    QString DataFilePathA;
    int32_t KikanFrom = 0;
    int32_t KikanTo = 0;
    int32_t LastNo = 0;
    int32_t TaxUH = 0;
    int32_t TaxKAZEI = 0;
    int32_t TaxJIGYOU = 0;
    int32_t TaxKEISAN = 0;
    bool Tax2wariTokurei = false;
    int32_t DataKUB1 = 0;
    int32_t DataKUB2 = 0;
    QString ExpFilePath;
    int32_t KENSAKU_DATATYPE = 0;
    QString KENSAKU_VERSION;
    QString KENSAKU_VERSION_MAJOR;

private:
    void ReadExportIni();
    bool exportFileRemembered() const;

    QString FEXECDRIVE;
    QString FComDocHome;
    QString FComDocIni;
    bool FParentPath = false;
};
