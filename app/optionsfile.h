// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Where options.ini lives and the names of its keys, in one place.
//
// An installed program (its folder is the install's program folder) keeps every user's options
// in that user's configuration folder, root included: nothing is written under the install
// prefix at run time, and no user starts with another's settings.
//
// A program run from its build or a copied folder keeps the file beside it. When that folder
// cannot be written every option would be lost at each exit, so the file then lives in the
// user's configuration folder instead, with the same group and keys; a copy beside the program
// still serves as the starting values until the user's own file exists.
//
//     OptionsFile file(programDir, userConfigDir, installedProgramDir);
//     QSettings settings(file.readPath(), QSettings::IniFormat);
class OptionsFile
{
public:
    // Resolves the paths for a program folder and a per-user configuration folder; a program
    // whose folder is installedDir is an installed one (an empty installedDir: none is).
    OptionsFile(const QString& programFolder, const QString& userConfigDir,
                const QString& installedFolder = QString());
    // For the running program: its own folder, the user's configuration folder and the
    // program folder of this build's install prefix.
    static OptionsFile forApplication();

    QString readPath() const;
    QString writePath() const;
    bool usesProgramDir() const;
    bool isInstalled() const;

private:
    QString programDir;
    QString programFile;
    QString userFile;
    QString installedDir;
};
