#include "online/online.h"
