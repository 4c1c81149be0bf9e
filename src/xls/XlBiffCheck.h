#pragma once
// One linear pass over a BIFF8 workbook stream that checks it and reads it:
//  1. the records (XlBiffRecord::Split): each inside the stream and within the
//     format's size limit;
//  2. the workbook's own records (XlBiffGlobals): the sheet list, number and cell
//     formats, the shared string table; an encrypted workbook is refused;
//  3. each sheet's records (XlBiffSheetCheck): the cells with their values and
//     number formats, the column widths and alignments.
// Around them the stream's structure: it opens with the workbook's substream of this
// format's version, every substream ends, and the sheet list leads to every sheet's
// substream in order. Worksheets are told from charts and macro sheets by their
// sheet entry and by the BOF record of their substream.
#include "xls/XlBookData.h"
#include "xls/XlStreamLayout.h"

#include <QByteArray>

namespace XlBiffCheck {

// Throws XlError naming what is wrong: encrypted, older format, damaged, too large.
// The worksheets and their cells go into `book` when one is given (it should be new);
// the column layout and the date system come back.
XlStreamLayout Check(const QByteArray &stream, XlBookData *book = nullptr);

} // namespace XlBiffCheck
