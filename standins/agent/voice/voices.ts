// The voices each kind of credential offers.
import type { CredentialKind } from "./credentials.ts";

const voicesByKind: Record<CredentialKind, Record<string, string>[]> = {
  key: [
    { id: "el-aria", name: "Aria", accent: "American", gender: "female" },
    { id: "el-george", name: "George", accent: "British", gender: "male" },
  ],
  accessToken: [
    { id: "qm-ember", name: "Ember", accent: "Irish", gender: "female" },
    { id: "qm-slate", name: "Slate" },
  ],
};

export const voicesFor = (kind: CredentialKind) => voicesByKind[kind];
