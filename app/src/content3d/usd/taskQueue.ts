// A scheduler of at most n running tasks: normal tasks first, `later` ones only when none waits.

export interface TaskQueue {
  run<T>(task: () => Promise<T>, priority?: "normal" | "later"): Promise<T>;
}

export function taskQueue(n: number): TaskQueue {
  let running = 0;
  const normal: (() => void)[] = [];
  const later: (() => void)[] = [];
  const next = () => {
    while (running < n) {
      const start = normal.shift() ?? later.shift();
      if (!start) return;
      running++;
      start();
    }
  };
  return {
    run(task, priority = "normal") {
      return new Promise((resolve, reject) => {
        (priority === "later" ? later : normal).push(() => {
          let result;
          try {
            result = Promise.resolve(task());
          } catch (error) {
            result = Promise.reject(error);
          }
          result.then(resolve, reject).finally(() => {
            running--;
            next();
          });
        });
        next();
      });
    },
  };
}
