// Entry of each OpenUSD thread: the browser stand-ins first, then the build's own worker script.
"use strict";
const path = require("node:path");
const { bindingsDir } = require("./web-environment.cjs");

require(path.join(bindingsDir, "emHdBindings.worker.js"));
