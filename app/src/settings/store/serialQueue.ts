// Every change of a stored list reads the whole list and writes it back whole; two changes that
// overlap would each write a list without the other's change. A queue runs them one at a time.

export type SerialQueue = <T>(task: () => Promise<T>) => Promise<T>;

export function serialQueue(): SerialQueue {
  let tail: Promise<unknown> = Promise.resolve();
  return (task) => {
    const result = tail.then(task, task);
    // A failed task must not block the ones behind it.
    tail = result.catch(() => {});
    return result;
  };
}
