#include "platform/CvException.h"

ECvException::ECvException(const QString& AMsg) : FMessage(AMsg), FWhat(AMsg.toUtf8()) {}
