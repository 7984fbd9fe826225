import { describe, expect, it } from "vitest";
import { taskQueue } from "../../../src/content3d/usd/taskQueue";

function gate() {
  let open!: () => void;
  const opened = new Promise<void>((resolve) => (open = resolve));
  return { open, opened };
}

describe("taskQueue", () => {
  it("runs at most n at once; a free slot takes the oldest normal task before any later one", async () => {
    const queue = taskQueue(2);
    const order: string[] = [];
    const first = gate();
    const second = gate();
    const task = (name: string, wait?: Promise<void>) => async () => {
      order.push(name);
      await wait;
      return name;
    };
    const results = [
      queue.run(task("a", first.opened)),
      queue.run(task("b", second.opened)),
      queue.run(task("later-1"), "later"),
      queue.run(task("c")),
      queue.run(task("later-2"), "later"),
      queue.run(task("d")),
    ];
    await Promise.resolve();
    expect(order).toEqual(["a", "b"]);
    first.open();
    second.open();
    expect(await Promise.all(results)).toEqual(["a", "b", "later-1", "c", "later-2", "d"]);
    expect(order).toEqual(["a", "b", "c", "d", "later-1", "later-2"]);
  });

  it("returns each task's own failure and frees its slot", async () => {
    const queue = taskQueue(1);
    const failed = queue.run(() => Promise.reject(new Error("no")));
    const thrown = queue.run(() => {
      throw new Error("sync");
    });
    await expect(failed).rejects.toThrow("no");
    await expect(thrown).rejects.toThrow("sync");
    await expect(queue.run(async () => 7)).resolves.toBe(7);
  });
});
