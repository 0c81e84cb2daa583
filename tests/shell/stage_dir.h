// Runs the shell tests from the stage's working directory, where the pendant
// finds its forms and pictures at ../_uiFiles and ../image.
#pragma once

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

inline void enterStageWorkdir() {
    const QString wd = QStringLiteral(PENDANT_STAGE_DIR "/wd");
    QDir().mkpath(wd);
    ASSERT_TRUE(QDir::setCurrent(wd));
    ASSERT_TRUE(QFile::exists(QStringLiteral("../_uiFiles/TP_9.ui")))
        << "forms are not staged beside " << wd.toStdString();
}
