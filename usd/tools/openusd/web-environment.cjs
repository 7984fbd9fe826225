// The OpenUSD WebAssembly build expects a browser (or browser worker): it fetches its data package
// with XMLHttpRequest, reads `location` and starts threads with `Worker`. This provides them
// in Node, backed by the package's own files on disk.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { Worker: NodeWorker } = require("node:worker_threads");

const bindingsDir = path.join(
  path.dirname(require.resolve("three-usdz-loader/package.json")),
  "external",
);

// Reads a file of the bindings folder; nothing else is served.
class FileRequest {
  open(method, url) {
    this.file = path.join(bindingsDir, path.basename(String(url)));
  }
  send() {
    setImmediate(() => {
      try {
        const bytes = fs.readFileSync(this.file);
        this.status = 200;
        this.response = bytes.buffer.slice(
          bytes.byteOffset,
          bytes.byteOffset + bytes.byteLength,
        );
        this.onload?.({});
      } catch (error) {
        this.status = 404;
        this.onerror?.(error);
      }
    });
  }
}

// Starts each thread through worker.cjs so that it gets this same environment. The build
// assigns its own Worker when it sees Node, so the assignment is ignored.
class ThreadWorker extends NodeWorker {
  constructor() {
    super(path.join(__dirname, "worker.cjs"));
  }
}

globalThis.location = { pathname: "/", href: `file://${bindingsDir}/` };
globalThis.XMLHttpRequest = FileRequest;
Object.defineProperty(globalThis, "Worker", {
  get: () => ThreadWorker,
  set: () => {},
});

module.exports = { bindingsDir };
