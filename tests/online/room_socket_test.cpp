#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localisation/tr.h"
#include "net/json.h"
#include "online/online.h"
#include "tests/online/room_flow_fixture.h"

using lobby_test::RoomFlowTest;
using lobby_test::wait_until;

class room_socket : public RoomFlowTest {};
