// Film frames decoded off the page's thread. WebKit decodes a blob given to `createImageBitmap`
// on the thread that asks, so on the page every frame's PNG waited behind the page's own work
// (and the preview's, which shares that thread); a worker decodes it at once. Chromium, which has
// `ImageDecoder`, already decodes such a blob away from the page, and there a worker only adds
// the way to it and back: it decodes on the page. So does a browser where no worker can start;
// a PNG the worker could not decode goes to the page too, so a broken frame fails with the
// browser's own message.

export interface FrameDecoder {
  decode: (png: Blob) => Promise<ImageBitmap>;
  close: () => void;
}

const workerSource = `onmessage = async ({ data: { id, png } }) => {
  try {
    const bitmap = await createImageBitmap(png);
    postMessage({ id, bitmap }, [bitmap]);
  } catch {
    postMessage({ id });
  }
};`;

const onPage = (png: Blob) => createImageBitmap(png);

/** The worker and its script's address, to revoke when it ends; null where none can start. */
function startWorker(): { worker: Worker; url: string } | null {
  if (typeof ImageDecoder !== "undefined" || typeof Worker === "undefined") return null;
  const url = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
  try {
    return { worker: new Worker(url), url };
  } catch {
    URL.revokeObjectURL(url);
    return null;
  }
}

/** A decoder for one film; `close` ends its worker, and a frame still decoding there goes to the page. */
export function frameDecoder(): FrameDecoder {
  const started = startWorker();
  let worker = started?.worker ?? null;
  let nextId = 0;
  const pending = new Map<number, { png: Blob; settle: (bitmap: Promise<ImageBitmap>) => void }>();
  const giveUp = () => {
    if (!worker || !started) return;
    worker.terminate();
    worker = null;
    URL.revokeObjectURL(started.url);
    for (const { png, settle } of pending.values()) settle(onPage(png));
    pending.clear();
  };
  if (worker) {
    worker.onmessage = ({ data }: MessageEvent<{ id: number; bitmap?: ImageBitmap }>) => {
      const request = pending.get(data.id);
      if (!request) {
        data.bitmap?.close();
        return;
      }
      pending.delete(data.id);
      request.settle(data.bitmap ? Promise.resolve(data.bitmap) : onPage(request.png));
    };
    // A worker whose script cannot load or run reports here; the page takes over its frames.
    worker.onerror = giveUp;
  }
  return {
    decode: (png) => {
      const running = worker;
      if (!running) return onPage(png);
      return new Promise<ImageBitmap>((resolve, reject) => {
        const id = nextId;
        nextId += 1;
        pending.set(id, { png, settle: (bitmap) => bitmap.then(resolve, reject) });
        try {
          running.postMessage({ id, png });
        } catch {
          giveUp();
        }
      });
    },
    close: giveUp,
  };
}
