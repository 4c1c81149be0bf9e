#pragma once
// The spreadsheet host as the report code sees it: the application, its workbook
// collection, workbooks, worksheets, columns and cells, with the members the
// program uses. Objects are cheap shared handles; the report code keeps them and
// drops them when it is done. Every failed call throws XlError with a message;
// "Visible" and "PrintOut" pass on what the presenter throws.
//
// The embedded workbook engine (XlEngine) implements these; tests wrap it in a
// double that fails at a chosen call.
#include "xls/XlValue.h"

#include <QString>
#include <functional>
#include <memory>

class XlCell {
public:
  virtual ~XlCell() = default;
  // "Value" set from text: numbers, dates and times are recognised.
  virtual void SetValue(const QString &text) = 0;
  // "Value" get.
  virtual XlValue Value() = 0;
  // "NumberFormat" set, in localized or standard form.
  virtual void SetNumberFormat(const QString &code) = 0;
  // "NumberFormat" get, as the standard code.
  virtual QString NumberFormat() = 0;
};

class XlColumn {
public:
  virtual ~XlColumn() = default;
  // "ColumnWidth" in characters.
  virtual void SetColumnWidth(double width) = 0;
  virtual double ColumnWidth() = 0;
  // "HorizontalAlignment": 1 general, 2 left, 3 centre, 4 right.
  virtual void SetHorizontalAlignment(int alignment) = 0;
  virtual int HorizontalAlignment() = 0;
};

class XlColumns {
public:
  virtual ~XlColumns() = default;
  // "Item": column number from 1.
  virtual std::shared_ptr<XlColumn> Item(int column) = 0;
};

class XlWorksheet {
public:
  virtual ~XlWorksheet() = default;
  virtual void SetName(const QString &name) = 0;
  virtual QString Name() = 0;
  virtual std::shared_ptr<XlColumns> Columns() = 0;
  // "Cells": row and column from 1, at most 65,536 rows and 256 columns.
  virtual std::shared_ptr<XlCell> Cells(int row, int column) = 0;
  // The last row that holds a value in any of the columns first..last (a
  // search from the end of the sheet); 0 when none does.
  virtual int LastRow(int firstColumn, int lastColumn) = 0;
};

class XlWorkbook {
public:
  virtual ~XlWorkbook() = default;
  // "WorkSheets" with an index from 1; fails when there is no such sheet.
  virtual std::shared_ptr<XlWorksheet> WorkSheets(int index) = 0;
  virtual int WorkSheetsCount() = 0;
  // Saved in place; fails for a workbook that has no file yet.
  virtual void Save() = 0;
  // Saved as an Excel 97-2003 workbook under that name, whatever its extension.
  virtual void SaveAs(const QString &path) = 0;
  // Closed without saving and without asking.
  virtual void Close() = 0;
  // Printed with default settings (through the presenter).
  virtual void PrintOut() = 0;
};

class XlWorkbooks {
public:
  virtual ~XlWorkbooks() = default;
  // "add": a new workbook with the application's "SheetsInNewWorkbook" sheets.
  virtual std::shared_ptr<XlWorkbook> Add() = 0;
  // "Open" (path, update links, read only, format): the program passes (path, 0, false, 1).
  virtual std::shared_ptr<XlWorkbook> Open(const QString &path, int updateLinks, bool readOnly,
                                           int format) = 0;
  virtual int Count() = 0;
};

class XlApplication {
public:
  virtual ~XlApplication() = default;
  virtual void SetSheetsInNewWorkbook(int count) = 0;
  // "WorkBooks" get: the collection, or with an index from 1 one workbook.
  virtual std::shared_ptr<XlWorkbooks> WorkBooks() = 0;
  virtual std::shared_ptr<XlWorkbook> WorkBooks(int index) = 0;
  virtual void SetDisplayAlerts(bool on) = 0;
  // Ends the instance: its workbooks are closed without saving; later calls fail.
  virtual void Quit() = 0;
  // Shows or hides the application's window (through the presenter).
  virtual void SetVisible(bool visible) = 0;
};

// Creates a new, hidden application: "Excel.Application".
using XlApplicationFactory = std::function<std::shared_ptr<XlApplication>()>;
