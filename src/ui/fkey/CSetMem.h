// The function key table, "Vexal - Function Key Table": the ten stored commands MEM0 to MEM9
// (F1 to F10 of the terminal screen) in ten edit fields, edited in an edit mode (EDIT / ENTER),
// saved into the settings file key by key (SAVE), taken back (UNDO), and handed to the terminal
// screen (the F1 to F10 buttons and keys, SEND, Enter). The window reads and writes the keys of
// the settings file at SettingsFilePath and keeps CurrentSettings in step with what was entered.
#pragma once

#include "ui/framework/CModelessWindow.h"

#include <QRect>
#include <QString>

#include <array>

class QLineEdit;
class QPushButton;

// The table's outer rectangle when it last closed; empty until then.
extern QRect FunctionKeyTableRect;

class CSetMem : public CModelessWindow {
    Q_OBJECT

public:
    static constexpr int kKeys = 10;
    // Template 220: client size in dialog units.
    static constexpr int kWidthDlu = 268;
    static constexpr int kHeightDlu = 232;
    static constexpr int kMaxTextLength = 48;

    explicit CSetMem(QWidget* owner = nullptr);

    bool EditMode() const { return editMode_; }
    // The texts as last read from or written to the settings file.
    const std::array<QString, kKeys>& SavedTexts() const { return saved_; }

protected:
    void OnInitDialog() override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void OnOK() override;
    void OnCancel() override;
    void OnCloseBox() override;
    void CloseWindow() override;

private:
    // Reads MEM0 to MEM9 from the file into the saved and the edit texts; one "ini file error !"
    // box when any key could not be read.
    void LoadTexts();
    void ShowEditTexts();
    void TakeEditTexts();
    void ApplyEditColours();
    // Whether some function key text of CurrentSettings differs from its saved text.
    bool SettingsDifferFromSaved() const;
    // Writes the ten edit texts under their keys; a text the file took becomes its saved text.
    void WriteEditTexts();
    bool AskYesNo(const QString& question);

    void OnEdit();
    void OnUndo();
    void OnSave();
    void OnSend();
    void OnFunctionKeyButton(int k);
    void CloseByUser();
    void StoreRect();

    std::array<QLineEdit*, kKeys> fields_{};
    std::array<QPushButton*, kKeys> keyButtons_{};
    QPushButton* undoButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* editButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* sendButton_ = nullptr;
    std::array<QString, kKeys> edit_;
    std::array<QString, kKeys> saved_;
    bool editMode_ = false;
    bool closing_ = false;
};
