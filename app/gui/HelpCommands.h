#pragma once
// The help and web-link commands: each opens the running edition's address of its kind.

#include "Editions.h"

class QWidget;

// Opens LinkAddress(kind, ApplicationTitle()) in the browser; nothing when the address is empty.
void OpenEditionLink(TLinkKind kind);

// "About": the short box for editions with plain tools wording, else the full box; centred over
// `mainWindow`, modal, destroyed when closed.
void ShowAboutBox(QWidget* mainWindow);
