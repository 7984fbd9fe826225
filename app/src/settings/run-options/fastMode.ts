// Hosted shortcuts the agent may use; they reach a run only while the user is signed in.
import { currentSession } from "../hosted/hostedAccount";
import { readLocal, writeLocal } from "../store/localSetting";

const fastKey = "quillmoor.fastMode";

export const fastMode = {
  get: (): boolean => readLocal(fastKey) === "1",
  set(on: boolean): void {
    writeLocal(fastKey, on ? "1" : "0");
  },
  async forRun(): Promise<{ accessToken: string } | undefined> {
    if (!fastMode.get()) return undefined;
    const session = await currentSession();
    return session ? { accessToken: session.access_token } : undefined;
  },
};
