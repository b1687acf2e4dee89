#pragma once
// The migrations in server/migrations/<dialect>/NNN_name.sql, built into the program in order.
#include <span>
#include <string_view>

namespace server {

struct Migration {
    int version;
    std::string_view name;
    std::string_view script;
};

std::span<const Migration> Migrations(std::string_view dialect);

}  // namespace server
