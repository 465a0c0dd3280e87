#pragma once
// Base folders where the program keeps its data. Values come from the environment
// (XDG_* variables, HOME) and are used as folder names only, never run.

#include <QString>

// $XDG_DATA_HOME, else ~/.local/share; empty when neither is known.
QString CvCommonAppDataFolder();
// $XDG_CONFIG_HOME, else ~/.config; empty when neither is known.
QString CvUserAppDataFolder();
// ~/Documents; empty when the home folder is unknown.
QString CvDocumentsFolder();
