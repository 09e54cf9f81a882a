#pragma once
// Opens a page of the HTML manual in the help folder (SystemDef.HELP) with the
// desktop's handler. The main page "olm.html" lies in the folder itself, every
// other page in its sub-folder "olm.files". The result is always 0.

#include <QString>

#include <functional>

// The path of a page for the running product (AppKind); empty when nothing is opened.
QString fnHtmlHelpPath(const QString& fileName);
int fnShowHtmlHelpFile(const QString& fileName);

// Replaces the opener (tests); an empty one restores the desktop's. Returns the previous one.
using THtmlHelpOpener = std::function<void(const QString& path)>;
THtmlHelpOpener fnSetHtmlHelpOpener(THtmlHelpOpener opener);
