#pragma once
// File type filters of the form "Email lists (*.elst)|*.elst|All Files (*.*)|*.*" (description
// and pattern alternating, "|" between them, patterns separated by ";") in the form Qt's file
// dialogs take: "Email lists (*.elst);;All Files (*)". "*.*" means every file, also one without
// a dot in its name.

#include <QString>

QString CvQtFileFilter(const QString& AFilter);
