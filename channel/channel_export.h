/*
 * Picks export while the channel library is built, import for its users.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VELKA_CHANNEL_BUILDING)
#define VELKA_CHANNEL_EXPORT Q_DECL_EXPORT
#else
#define VELKA_CHANNEL_EXPORT Q_DECL_IMPORT
#endif
