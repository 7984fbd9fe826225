// The page's end of the desktop shell's bridge. Inside the desktop application the shell injects
// `window.__QUILLMOOR__` (top frame only) before any page script runs; in a plain browser it is
// absent. Everything in the page that talks to the shell goes through this module.

export type Unlisten = () => void;

/** A channel streams many messages from one shell call back to the page. */
export interface ShellChannel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
}

export interface ShellBridge {
  /** Calls a shell command; rejects with the shell's error text (a string). */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to a shell event; the handler receives the event's payload. */
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  /** Sends an event from the page to the shell's listeners. */
  emit(event: string, payload?: unknown): Promise<void>;
  /** Opens a channel; pass it among a command's arguments to receive streamed messages. */
  channel<T = unknown>(onmessage: (message: T) => void): ShellChannel<T>;
}

declare global {
  interface Window {
    __QUILLMOOR__?: ShellBridge;
  }
}

/** The shell's bridge, or undefined outside the desktop application. */
export function shellBridge(): ShellBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__QUILLMOOR__;
}

function requireBridge(): ShellBridge {
  const bridge = shellBridge();
  if (!bridge) throw new Error("not running inside the desktop application");
  return bridge;
}

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  return requireBridge().invoke(cmd, args) as Promise<T>;
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): Unlisten {
  return requireBridge().listen(event, handler as (payload: unknown) => void);
}

export function emit(event: string, payload?: unknown): Promise<void> {
  return requireBridge().emit(event, payload);
}

export function channel<T = unknown>(onmessage: (message: T) => void): ShellChannel<T> {
  return requireBridge().channel(onmessage);
}
