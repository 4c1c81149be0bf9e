#pragma once
// A check of a BIFF8 workbook stream before it is handed to the cell reader, which
// crashes, leaks or balloons on some damaged streams. In three steps:
//  1. the records (XlBiffRecord::Split): each inside the stream and within the
//     format's size limit;
//  2. the workbook's own records (XlBiffGlobals): the sheet list, number and cell
//     formats, the shared string table consistent and split only where readers cope
//     with it; an encrypted workbook is refused;
//  3. each sheet's records (XlBiffSheetCheck): cells, sizes, duplicates, the cells
//     all sheets claim.
// Around them the stream's structure: it opens with the workbook's substream of this
// format's version, every substream ends, and the sheet list leads to every sheet's
// substream in order. On the way it collects what the cell reader does not give
// (XlStreamLayout).
#include "xls/XlStreamLayout.h"

#include <QByteArray>

namespace XlBiffCheck {

// Throws XlError naming what is wrong: encrypted, older format, damaged, too large.
XlStreamLayout Check(const QByteArray &stream);
// The stream with every cell format set to "General", so that the cell reader hands
// over plain numbers (and does not spend its time turning day counts into dates).
void RemoveNumberFormats(QByteArray &stream, const XlStreamLayout &layout);

} // namespace XlBiffCheck
