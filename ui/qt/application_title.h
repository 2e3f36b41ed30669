#pragma once
// The application title of the window rules, from the program's own file (links resolved).

#include "platform/qt/application.h"
#include "ui/window_title.h"

#include <QFile>

inline void TakeTitleFromExecutable(platform::Application& application) {
    application.SetTitle(
        QFile::decodeName(QByteArray::fromStdString(window_rules::TitleFromExecutable(
            QFile::encodeName(application.applicationFilePath()).toStdString()))));
}
