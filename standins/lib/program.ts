// What the stand-in programs share: the `--port` argument, stopping on signals, failing loudly.

export function portArgument(argv: string[]): number {
  const index = argv.indexOf("--port");
  if (index === -1) return 0;
  const port = Number(argv[index + 1]);
  if (!Number.isInteger(port) || port < 0 || port > 65535) throw new Error(`bad --port ${argv[index + 1]}`);
  return port;
}

/** Runs a program's start; on SIGTERM or SIGINT closes what it started and exits 0. */
export function runProgram(start: () => Promise<{ close(): Promise<void> }>): void {
  start()
    .then((running) => {
      const stop = () => {
        running.close().finally(() => process.exit(0));
      };
      process.on("SIGTERM", stop);
      process.on("SIGINT", stop);
    })
    .catch((error: unknown) => {
      console.error(error instanceof Error ? error.stack : String(error));
      process.exit(1);
    });
}

/** Ends this process when the launching process (QUILLMOOR_PARENT_PID) is gone. */
export function watchParent(setting: string | undefined): void {
  const pid = Number(setting);
  if (!Number.isInteger(pid) || pid <= 0) return;
  const timer = setInterval(() => {
    try {
      process.kill(pid, 0);
    } catch (error) {
      if ((error as NodeJS.ErrnoException).code === "ESRCH") {
        console.log(`parent ${pid} ended; stopping`);
        process.exit(0);
      }
    }
  }, 1000);
  timer.unref();
}
