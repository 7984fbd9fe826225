// One JSON record on disk, read once and written whole after each change, one change at a time.
import { readJsonFile, writeJsonFile } from "../../lib/files.ts";

export class DiskState<T extends object> {
  private value: T | undefined;
  private tail: Promise<unknown> = Promise.resolve();

  constructor(
    private readonly path: string,
    private readonly empty: () => T,
  ) {}

  async read(): Promise<T> {
    this.value ??= (await readJsonFile<T>(this.path)) ?? this.empty();
    return this.value;
  }

  /** Runs a change on the record and saves it; changes never overlap. */
  change<R>(apply: (state: T) => R | Promise<R>): Promise<R> {
    const run = async () => {
      const state = await this.read();
      const result = await apply(state);
      await writeJsonFile(this.path, state);
      return result;
    };
    const result = this.tail.then(run, run);
    this.tail = result.catch(() => {});
    return result;
  }
}
