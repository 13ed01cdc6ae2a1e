#pragma once

#include <memory>

class QPrinter;
class QWidget;

// The print dialog together with the printer object it works on. The main window owns one for
// the whole run, so the printer and the settings confirmed with OK (copies included) stay
// current for later print commands, and each dialog starts from them.
//
// The dialog offers printing to a file and the selection, shows the page choice with its page
// fields disabled (first and last page are both 0), and starts with all pages, collation off and
// printing to a file unchecked.
class TPrintDialog
{
public:
    TPrintDialog();
    ~TPrintDialog();
    TPrintDialog(const TPrintDialog &) = delete;
    TPrintDialog &operator=(const TPrintDialog &) = delete;

    // Shows the dialog modally over owner; true when the user confirmed it. When no printer is
    // current yet, the system's default printer becomes current first; without one it fails
    // with "There is no default printer currently selected" and shows nothing.
    bool Execute(QWidget *owner);

    // The printer object: null until a first Execute has made a printer current.
    QPrinter *Printer() const { return FPrinter.get(); }
    // True while a job on the printer is being produced or spooled.
    bool Printing() const { return FPrinting; }

private:
    friend class TPrintingScope;

    std::unique_ptr<QPrinter> FPrinter;
    bool FPrinting = false;
};

// Runs the print command: the print dialog, then one page with the control's picture at
// (10, 10) of the printable area, at its screen size in the printer's own units.
void PrintControlPicture(TPrintDialog &dialog, QWidget &control);
