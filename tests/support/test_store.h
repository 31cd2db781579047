#pragma once

#include "preference_store.h"

#include <QDir>
#include <QString>

#include <memory>

namespace velto::test {

// The store a test lends to the code it exercises: the application's file name in a folder the
// test chooses.
inline std::unique_ptr<PreferenceStore> &testStoreSlot()
{
    static std::unique_ptr<PreferenceStore> store;
    return store;
}

// Opens the store in `folder` anew (a second open reads the file again, as a new start would); an
// empty folder closes it.
inline void openTestStore(const QString &folder)
{
    testStoreSlot().reset();
    if (!folder.isEmpty())
        testStoreSlot() = std::make_unique<PreferenceStore>(QDir(folder).filePath(QStringLiteral("preferences.json")));
}

inline PreferenceStore &testStore()
{
    return *testStoreSlot();
}

} // namespace velto::test
