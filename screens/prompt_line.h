// The line that ends every screen: pause banner, seconds countdown, press-any-key prompt.
#pragma once

// Returns the low byte of the key read when askKey is set.
unsigned char promptLine(bool paused, int waitSeconds, bool askKey);
