#pragma once

#include "app/settings/TimeValueControl.h"
#include "core/AppLanguage.h"
#include "core/AutomaticRunDirectionMode.h"
#include "core/LocalizedStrings.h"
#include "core/NotificationPermissionStatus.h"
#include "core/PetAsset.h"
#include "core/PetPreferences.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QKeyEvent;
class QMoveEvent;
class QPushButton;
class QScrollArea;
class QWindow;
class QShowEvent;
class QSlider;
class QVBoxLayout;
class SettingsStore;

// The Settings window: one form in three sections (Pet, Reminders, Behavior) with a control for
// every setting, built from a list of rows. It shows what the settings store holds and follows
// it; an edit goes to the owner's callback when one is given, otherwise straight to the store.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Each may be empty.
    struct Callbacks
    {
        // One edit of one setting, as a change of that field alone. Without it an edit goes
        // straight to the store.
        std::function<void(const PetPreferences::Changes &)> onSettingChanged;
        std::function<void()> onResetPetPosition;
    };

    static constexpr int kFormWidth = 420;
    static constexpr int kSizeRowSpacing = 6;
    static constexpr int kNotificationGroupSpacing = 4;
    static constexpr qint64 kRestBlockingScaleStepPercent = 5;
    // The size slider moves in tenths.
    static constexpr int kPetScaleSliderStepsPerUnit = 10;

    // The store must outlive the view.
    SettingsView(SettingsStore &settings, QList<PetAsset> availablePets,
        NotificationPermissionStatus notificationPermissionStatus = NotificationPermissionStatus::off,
        Callbacks callbacks = {}, QWidget *parent = nullptr);
    ~SettingsView() override;

    [[nodiscard]] const QList<PetAsset> &availablePets() const { return m_availablePets; }
    void setAvailablePets(QList<PetAsset> availablePets);

    [[nodiscard]] NotificationPermissionStatus notificationPermissionStatus() const
    {
        return m_notificationPermissionStatus;
    }
    void setNotificationPermissionStatus(NotificationPermissionStatus status);

    // Run each time the window is shown (the owner reloads the pet list there).
    void setOnShown(std::function<void()> onShown);

    // Starting at login is no setting of the store: `read` is asked each time the window is shown
    // or activated, and `change` makes an edit. Until both are given the toggle is hidden.
    void setStartAtLogin(std::function<bool()> read, std::function<void(bool)> change);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    using Changes = PetPreferences::Changes;
    using Key = LocalizedStrings::Key;

    // Builds the form from its list of rows: every toggle and time row alike, the other rows
    // each by its own function below.
    void buildForm();
    void addToggle(QVBoxLayout *layout, const QString &objectName, std::optional<bool> Changes::*field, Key label,
        bool reportsToOwner);
    void addTimeRow(
        QVBoxLayout *layout, const QString &objectName, std::optional<qint64> Changes::*field, Key title, Key unit);
    void addLanguagePicker(QVBoxLayout *layout);
    void addPetPicker(QVBoxLayout *layout);
    void addPetSizeRow(QVBoxLayout *layout);
    void addResetPetPositionButton(QVBoxLayout *layout);
    void addRestBlockingScaleRow(QVBoxLayout *layout);
    void addSystemNotificationsGroup(QVBoxLayout *layout);
    void addAutomaticRunDirectionPicker(QVBoxLayout *layout);
    void addStartAtLoginToggle(QVBoxLayout *layout);
    void refreshStartAtLogin();

    // Hands one edit to the owner's callback, or to the store when there is none.
    void report(const Changes &change);
    // Hands one edit to the store whatever callback there is.
    void store(const Changes &change);

    void refresh();
    void relabel(const LocalizedStrings &strings);
    void fillPetPicker();
    void showPetSelection();
    // As high as the form, but never higher than the screen leaves room for: the form scrolls then.
    void fitHeightToContent();
    [[nodiscard]] int frameHeight() const;
    void followScreen();

    SettingsStore &m_settings;
    QList<PetAsset> m_availablePets;
    NotificationPermissionStatus m_notificationPermissionStatus;
    Callbacks m_callbacks;
    std::function<void()> m_onShown;
    std::function<bool()> m_startsAtLogin;
    std::function<void(bool)> m_onStartAtLoginChanged;
    // Set while the controls are being brought in line with the store, so that doing so never
    // counts as an edit.
    bool m_refreshing = false;
    std::optional<AppLanguage> m_labelledLanguage;

    // The sections, toggles and time rows as built, for refreshing and relabelling them alike.
    struct BuiltSection
    {
        QGroupBox *box;
        Key title;
    };
    struct BuiltToggle
    {
        QCheckBox *box;
        std::optional<bool> Changes::*field;
        Key label;
    };
    struct BuiltTimeRow
    {
        TimeValueControl *row;
        Key title;
        Key unit;
    };
    std::vector<BuiltSection> m_sections;
    std::vector<BuiltToggle> m_toggles;
    std::vector<BuiltTimeRow> m_timeRows;

    QLabel *m_languageLabel = nullptr;
    QComboBox *m_languagePicker = nullptr;
    QLabel *m_petLabel = nullptr;
    QComboBox *m_petPicker = nullptr;
    QLabel *m_petSizeLabel = nullptr;
    QLabel *m_petScaleValueLabel = nullptr;
    QSlider *m_petScaleSlider = nullptr;
    QPushButton *m_resetPetPositionButton = nullptr;
    QLabel *m_restBlockingScaleLabel = nullptr;
    TimeValueControl::Stepper *m_restBlockingScaleStepper = nullptr;
    QLabel *m_notificationStatusLabel = nullptr;
    QLabel *m_automaticRunDirectionLabel = nullptr;
    QButtonGroup *m_automaticRunDirectionPicker = nullptr;
    QCheckBox *m_startAtLoginToggle = nullptr;

    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_formContent = nullptr;
    // The window manager's frame height the height was last fitted with.
    int m_fittedFrameHeight = 0;
    QPointer<QWindow> m_followedWindow;
    QMetaObject::Connection m_screenConnection;
};
