// Plays one piece of audio; `done` settles when it ends, fails, is paused or refuses to play, and
// its data is released then.

export interface PlayingAudio {
  done: Promise<void>;
  pause(): void;
}

export function playAudio(audio: Blob): PlayingAudio {
  const url = URL.createObjectURL(audio);
  const element = new Audio(url);
  const done = new Promise<void>((resolve) => {
    const finish = () => {
      URL.revokeObjectURL(url);
      resolve();
    };
    for (const name of ["ended", "error", "pause"]) element.addEventListener(name, finish, { once: true });
    element.play().catch(finish);
  });
  return { done, pause: () => element.pause() };
}
