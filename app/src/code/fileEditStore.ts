// The page's unsaved code edits: one buffer per edited file with the saved text it started from,
// and a save loop per file that never runs two writes of one file at once and always writes the
// newest text. Snapshots are immutable, so the page can read them as an external store. Buffers are
// kept in a Map: a path is the user's name, and `constructor` or `__proto__` is just another file.
import { editorText, sameLines, withLineEnding } from "./lineEndings";

export interface EditBuffer {
  /** The editor's text, in "\n" lines. */
  content: string;
  /** The saved text the edits started from, exactly as the agent holds it. */
  base: string;
}

export interface FileEditState {
  /** Path to buffer, in the order the files were first edited. */
  files: ReadonlyMap<string, EditBuffer>;
  /** Paths whose save loop runs, in the order the loops started. */
  saving: readonly string[];
}

/** Stores `content` at `path` when the file still holds `base`; rejects with a message for the user. */
export type WriteFile = (path: string, content: string, base: string) => Promise<void>;

export const changedWhileSavingMessage =
  "Your code changed while saving. Save your edits before asking the agent to continue.";

export class FileEditStore {
  private state: FileEditState = { files: new Map(), saving: [] };
  private readonly listeners = new Set<() => void>();
  private readonly active = new Map<string, Promise<void>>();
  private readonly queued = new Map<string, string>();

  constructor(private readonly write: WriteFile) {}

  snapshot = (): FileEditState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private publish(files: ReadonlyMap<string, EditBuffer> = this.state.files) {
    this.state = { files, saving: [...this.active.keys()] };
    for (const listener of [...this.listeners]) listener();
  }

  private withBuffer(path: string, buffer: EditBuffer | null): ReadonlyMap<string, EditBuffer> {
    const files = new Map(this.state.files);
    if (buffer) files.set(path, buffer);
    else files.delete(path);
    return files;
  }

  private buffer(path: string): EditBuffer | undefined {
    return this.state.files.get(path);
  }

  /** Records the editor's text of a file; `saved` is the saved text the page knows now. */
  edit(path: string, content: string, saved: string) {
    const current = this.buffer(path);
    if (current ? content === current.content : sameLines(content, saved)) return;
    const base = current ? current.base : saved;
    const clean = sameLines(content, base) && !this.active.has(path);
    this.publish(this.withBuffer(path, clean ? null : { content, base }));
  }

  /** Drops the buffer of a file, unless it is being saved. */
  discard(path: string) {
    if (this.active.has(path)) return;
    this.publish(this.withBuffer(path, null));
  }

  /** Moves the base of a buffer to a newer saved text, keeping the edits. */
  rebase(path: string, base: string) {
    const current = this.buffer(path);
    if (this.active.has(path) || !current) return;
    this.publish(this.withBuffer(path, { content: current.content, base }));
  }

  /** Queues `content` to be written for a file with a buffer; the promise of its save loop. */
  save(path: string, content: string): Promise<void> {
    if (!this.state.files.has(path)) return Promise.resolve();
    this.queued.set(path, content);
    const running = this.active.get(path);
    if (running) return running;
    const loop = this.runLoop(path);
    this.active.set(path, loop);
    this.publish();
    return loop;
  }

  private async runLoop(path: string): Promise<void> {
    // Saves issued in the same turn collapse into the first write.
    await Promise.resolve();
    try {
      for (let text = this.queued.get(path); text !== undefined; text = this.queued.get(path)) {
        this.queued.delete(path);
        // A running loop keeps its buffer (nothing removes it meanwhile).
        const base = this.buffer(path)!.base;
        const written = withLineEnding(text, base);
        await this.write(path, written, base);
        const current = this.buffer(path)!;
        const settled = current.content === editorText(text) && !this.queued.has(path);
        this.publish(this.withBuffer(path, settled ? null : { content: current.content, base: written }));
      }
    } finally {
      this.queued.delete(path);
      this.active.delete(path);
      // Edits typed back to the saved text during the write leave nothing to save.
      const current = this.buffer(path);
      this.publish(
        current && sameLines(current.content, current.base) ? this.withBuffer(path, null) : undefined,
      );
    }
  }

  /** Saves every buffer, one after the other; fails when anything is left unsaved. */
  async flush(): Promise<void> {
    for (const [path, buffer] of [...this.state.files]) await this.save(path, buffer.content);
    this.assertClean();
  }

  assertClean() {
    if (this.state.files.size > 0 || this.active.size > 0) throw new Error(changedWhileSavingMessage);
  }
}
