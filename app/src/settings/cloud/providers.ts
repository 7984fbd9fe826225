// The clouds a project can move to and the fields of their credentials.

export interface CloudField {
  key: string;
  label: string;
  hint?: string;
  secret?: boolean;
  optional?: boolean;
}

export interface CloudProvider {
  id: string;
  label: string;
  about: string;
  keyPage?: string;
  fields: CloudField[];
}

export const quillmoorCloud = "quillmoor";

export const cloudProviders: readonly CloudProvider[] = [
  {
    id: "e2b",
    label: "E2B sandbox",
    about:
      "A sandbox in your E2B account, started when you move a project and paused when idle. E2B bills you for the time it runs.",
    keyPage: "https://e2b.dev/dashboard?tab=keys",
    fields: [
      { key: "apiKey", label: "E2B API key", hint: "e2b_…", secret: true },
      {
        key: "domain",
        label: "Domain — only for E2B running in your own cloud",
        hint: "e2b.example.com",
        optional: true,
      },
    ],
  },
  {
    id: "server",
    label: "Your own server",
    about: "A machine you run with the Quillmoor agent on it (your own cloud, VPC or data centre).",
    fields: [
      { key: "url", label: "Agent address", hint: "https://agent.example.com:4747" },
      { key: "token", label: "Agent token", secret: true },
    ],
  },
];

export function cloudProviderLabel(id: string): string {
  if (id === quillmoorCloud) return "Quillmoor cloud";
  return cloudProviders.find((provider) => provider.id === id)?.label ?? id;
}
