// The detailed COM port list: one row per present port, a radio button and the port's
// description ("USB Serial - ttyUSB0 (COM3)"), so that a device is recognised by its name; SET
// and OK connect the marked port. Modeless, one at a time (PortDetailsOpen); it follows the port
// list and the connection through PortDetailsRefreshRequest and closes on
// PortDetailsCloseRequest.
#pragma once

#include "ui/framework/CModelessWindow.h"

#include <array>
#include <string>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

class CPortDetails : public CModelessWindow {
    Q_OBJECT

public:
    static constexpr int kRows = 30;
    static constexpr int kWidthDlu = 281;
    // The template's height holds all 30 rows; the window takes the height of the rows shown.
    static constexpr int kHeightDlu = 522;

    explicit CPortDetails(QWidget* owner = nullptr);

    // Row k (0 based) radio button's top in dialog units.
    static constexpr int RowTopDlu(int k) { return 28 + 16 * k; }

protected:
    void OnInitDialog() override;
    void OnCloseBox() override;
    void CloseWindow() override;
    void showEvent(QShowEvent* event) override;

private:
    // Tick steps, in their order.
    void Refresh();
    void ServeClick();

    void OnRowClick(int row);
    void OnSet();
    void OnOk();

    void ShowHint();
    // The rows laid out with the configured port marked; SET greyed.
    void ShowConfiguredPort();
    void Layout();
    void ApplyHeight();
    // Marks the row of name among the port names (the others unmarked); false when absent.
    bool MarkName(const std::string& name);
    // Marks row (0 based; -1: none) and clears every other mark.
    void SetMark(int row);
    // Clears the mark when it lies among the first rows.
    void ClearMarks(int rows);
    void ApplySetState(const std::string& name, bool found);
    void ShowFields();
    void ShowCaption(const std::string& port);
    void ConnectSelection();

    std::array<QRadioButton*, kRows> radios_{};
    std::array<QLabel*, kRows> lines_{};
    QLabel* hint_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QButtonGroup* group_ = nullptr;
    int markedRow_ = -1;
    bool clickPending_ = false;
    std::string selection_;
    QString hintText_;
};
