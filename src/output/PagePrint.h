#pragma once

// Pages printed through Qt's printer (CUPS or a PDF file): one page per sheet at its true
// size times the print scaling, shadows then layers, from the paper's top-left corner.
// The print dialog lives in the editor; everything here runs on any QPrinter.

#include "render/Geometry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QPrinter;

namespace quillary {

class TDiagramContainer;
struct TFont;

struct TPrintRequest {
    // 1-based page numbers, both included; 0 and 0: every page.
    int32_t FromPage = 0;
    int32_t ToPage = 0;
    // The program's option: last page first.
    bool ReversePrint = false;
    double Scaling = 1.0;
    const TFont* DefaultFont = nullptr;
    // Hears the pages done and their number after each page; false cancels the job.
    std::function<bool(int32_t done, int32_t total)> Progress;
};

struct TPrintResult {
    int32_t PagesPrinted = 0;
    bool Cancelled = false;
};

// The page indices in the order they print.
std::vector<int32_t> PrintOrder(int32_t pageCount, bool reverse, int32_t fromPage, int32_t toPage);

// Whether the program's page loop runs backwards. Last page first is asked for by the
// option or by the print dialog; when the spooler already reverses (a real printer asked
// through the dialog), the loop does not reverse a second time.
bool PrintLoopReversed(const QPrinter& printer, bool reversePrint);

// Device pixels from the painter's origin to the paper's top-left corner: the printable
// area's offset, once, when the painter starts there (fullPage off), else none.
TPoint PrintPaperOffset(const QPrinter& printer);

// What the drawing area needs to know of a printer, in its device pixels.
struct TPrinterGeometry {
    int DpiX = 0;
    int DpiY = 0;
    TRect Paper{};
    TRect Printable{};
};
TPrinterGeometry PrinterGeometry(const QPrinter& printer);

// Where the printer prints, in document units at the given scaling, each corner rounded
// after the addition; empty when the printer tells no resolution or printable area.
TRect PrintableArea(const TPrinterGeometry& printer, double scaling);

// The job title: the file name without folder and extension; empty for no file.
std::string PrintJobTitle(const std::string& fileName);

// Prints the pages Request selects on Printer (set up by the caller, title included).
// A PDF file is written beside its target and renamed over it at the end, so a cancelled
// or failed job leaves no partial file. A job that cannot start raises Exception; an error
// while drawing ends the job and is raised again.
TPrintResult PrintPages(TDiagramContainer& document, QPrinter& printer, const TPrintRequest& request);

}  // namespace quillary
