/*
 * Defines the notification payload's constructor and destructor here, where CMessage is a complete
 * type that unique_ptr can delete.
 */
#include "comm/WorkerMessages.h"

#include "model/Message.h"

CNotificationPayload::CNotificationPayload(std::unique_ptr<CMessage> value) : message(std::move(value)) {}

CNotificationPayload::~CNotificationPayload() = default;
