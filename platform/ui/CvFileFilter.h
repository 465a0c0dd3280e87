#pragma once
// File type filters of the form "Email lists (*.elst)|*.elst|All Files (*.*)|*.*" (description
// and pattern alternating, "|" between them, patterns separated by ";") in the form Qt's file
// dialogs take: "Email lists (*.elst);;All Files (*)". "*.*" means every file, also one without
// a dot in its name.

#include <QString>

QString CvQtFileFilter(const QString& AFilter);

// AFileName with the extension of AFilter's first pattern ("*.elst" gives ".elst") added when the
// name (its last part) has none, so that a file saved under a typed name shows in the dialog that
// loads it; a name with an extension, an empty name, and a first pattern without one ("*.*")
// leave AFileName as it is.
QString CvWithFilterExtension(const QString& AFileName, const QString& AFilter);
