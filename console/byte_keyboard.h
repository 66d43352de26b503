// The keyboard of a device that speaks bytes: what it reads, decoded into keys by the shared
// decoder (console/keys.h), with the wait an unfinished sequence gets for the rest of it.
#pragma once

#include "console/byte_device.h"
#include "console/console_device.h"

void startByteKeyboard(const ByteDevice& device);
// ConsoleDevice::readKeys for a device of bytes. Bytes already read but not yet a key count
// as input there to read.
int byteReadKeys(PcKey* keys, int capacity, int timeoutMs);
