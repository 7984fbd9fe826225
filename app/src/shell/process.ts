import { invoke } from "./bridge";

/** Restarts the application; the exit passes the quit guard. */
export async function restartApp(): Promise<void> {
  await invoke("plugin:process|restart");
}
