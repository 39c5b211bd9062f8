#pragma once
// A mock of the main window composed from one resource folder's pictures, for looking at the
// pictures together while designing them.

#include "SkinGeometry.h"

#include <QImage>
#include <QStringList>

// `resFolder` holds the folder's pictures, `picturesFolder` the form pictures.
QImage ComposePreview(const TSkinGeometry& desc, const QString& resFolder, const QString& picturesFolder);
// All application icons and the audio icon on one sheet.
QImage ComposeIconSheet(const QString& picturesFolder, const QStringList& iconNames);
