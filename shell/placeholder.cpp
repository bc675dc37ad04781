// Game shell library: entry, main loop, configuration, input and database.
namespace shell {}
