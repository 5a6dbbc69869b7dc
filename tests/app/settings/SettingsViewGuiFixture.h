#pragma once

#include "app/settings/SettingsView.h"
#include "core/PetAsset.h"
#include "core/SettingsStore.h"
#include "platform/DefaultsStore.h"
#include "tests/support/Eventually.h"
#include "tests/support/X11Input.h"
#include "tests/support/X11Probe.h"

#include <QList>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <memory>

// The Settings window on the shared X server over a defaults file of the test's own, seen from a
// second X connection as the window manager sees it and operated with real input.
class SettingsViewGuiFixture : public ::testing::Test
{
protected:
    // Shows the window in English and waits until the window manager has mapped it.
    void showView()
    {
        m_view = std::make_unique<SettingsView>(m_settings, QList<PetAsset> {PetAsset::builtin()});
        m_view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view.get()));
        ASSERT_TRUE(eventually([this] { return m_probe.isViewable(window()); }));
    }

    [[nodiscard]] xcb_window_t window() const { return static_cast<xcb_window_t>(m_view->winId()); }

    QTemporaryDir m_dir;
    DefaultsStore m_defaults {m_dir.filePath(QStringLiteral("defaults.json"))};
    SettingsStore m_settings {m_defaults};
    X11Probe m_probe;
    X11Input m_input {m_probe};
    std::unique_ptr<SettingsView> m_view;
};
