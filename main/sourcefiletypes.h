#pragma once

#include "framework/filedialog.h"

// The file types the Open, View and Save dialogs offer, in their order. The desktop entry names a
// MIME type for each of them (tst_desktopentry).
const QList<TFileFilter> &SourceFileTypes();
