#pragma once

#include "method_channel.h"

#include <QString>
#include <QVariant>

namespace velka::host {

class WindowPlacement;

// The host's side of the window channel: "expand", "compact", "fit" and "activate". One reply
// per call.
channel::ChannelReply handleWindowCall(WindowPlacement &placement, const QString &method,
                                       const QVariant &argument);

} // namespace velka::host
