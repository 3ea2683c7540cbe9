/*
 * Switches VELKA_APP_EXPORT to export while VELKA_APP_BUILDING is defined, and to import
 * otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(VELKA_APP_BUILDING)
#define VELKA_APP_EXPORT Q_DECL_EXPORT
#else
#define VELKA_APP_EXPORT Q_DECL_IMPORT
#endif
