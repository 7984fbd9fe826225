// The clouds a project can move to: the hosted cloud needs nothing, the others keep credentials
// in the vault, entered here once.
import { useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { Cloud } from "lucide-react";
import { useState } from "react";
import { OpenButton } from "../../ui/ExternalLink";
import { ErrorText } from "../../ui/ErrorText";
import { useAction } from "../../ui/useAction";
import { buttonClass, fieldClass } from "../ai/ui";
import {
  cloudCredentials,
  cloudSettingsKeys,
  credentialsFromForm,
  type CloudCredentials,
} from "../cloudCredentials";
import { cloudProviders, type CloudProvider } from "./providers";

const cardClass = "flex flex-col gap-2 rounded border border-neutral-800 p-3 text-sm";

async function readAll(): Promise<Record<string, CloudCredentials | null>> {
  const stored = await Promise.all(cloudProviders.map((provider) => cloudCredentials.get(provider.id)));
  return Object.fromEntries(cloudProviders.map((provider, index) => [provider.id, stored[index]]));
}

const placeholderOf = (field: CloudProvider["fields"][number]) =>
  field.hint ? `${field.label} (${field.hint})` : field.label;

export function CloudProviderForm({
  provider,
  stored,
  onChanged,
}: {
  provider: CloudProvider;
  stored: CloudCredentials | null;
  onChanged: () => Promise<void>;
}) {
  const [values, setValues] = useState<Record<string, string>>({});
  const [missing, setMissing] = useState<string | null>(null);

  const save = useAction(async () => {
    const result = credentialsFromForm(provider.fields, values);
    if ("missing" in result) return setMissing(result.missing);
    setMissing(null);
    await cloudCredentials.set(provider.id, result.credentials);
    setValues({});
    await onChanged();
  });
  const remove = useAction(async () => {
    await cloudCredentials.remove(provider.id);
    await onChanged();
  });

  return (
    <div className={cardClass}>
      <p className="flex flex-wrap items-center gap-2">
        <b>{provider.label}</b>
        {stored && (
          <>
            <span className="text-emerald-400"> set up</span>
            <button
              type="button"
              className={buttonClass}
              disabled={remove.busy}
              onClick={() => void remove.run()}
            >
              Remove
            </button>
          </>
        )}
      </p>
      <ErrorText error={remove.error} className="" />
      <p className="text-neutral-400">{provider.about}</p>
      {!stored && (
        <form
          className="flex flex-col gap-2"
          onSubmit={(event) => {
            event.preventDefault();
            void save.run();
          }}
        >
          {provider.fields.map((field) => (
            <input
              key={field.key}
              type={field.secret ? "password" : "text"}
              autoComplete="off"
              aria-label={field.label}
              placeholder={placeholderOf(field)}
              className={fieldClass}
              value={values[field.key] ?? ""}
              onChange={(event) => setValues({ ...values, [field.key]: event.target.value })}
            />
          ))}
          <div className="flex flex-wrap gap-2">
            {provider.keyPage && (
              <OpenButton className={buttonClass} address={provider.keyPage}>
                {" Get a key"}
              </OpenButton>
            )}
            <button type="submit" className={buttonClass} disabled={save.busy}>
              Save
            </button>
          </div>
          <ErrorText error={missing ?? save.error} className="" />
        </form>
      )}
    </div>
  );
}

export function CloudAgentsSection() {
  const client = useQueryClient();
  const stored = useQuery({ queryKey: cloudSettingsKeys.all, queryFn: readAll });
  const changed = () => client.invalidateQueries({ queryKey: cloudSettingsKeys.all });
  return (
    <section className="flex flex-col gap-4">
      <h2 className="flex items-center gap-2 text-lg font-semibold">
        <Cloud size={18} /> Cloud Agents
      </h2>
      <p className="text-sm text-neutral-400">
        A project normally runs on this computer. Move one to the cloud from its page and the agent, its
        commands and the preview run there, and keep running when this computer sleeps. Move it back at any
        time. In the cloud the agent needs an API key account: a ChatGPT or Claude subscription sign-in stays
        on this computer.
      </p>
      <div className={cardClass}>
        <b>Quillmoor cloud</b>
        <p className="text-neutral-400">
          Nothing to set up. A Cloud Agent uses 1 Credit for every 10 minutes it runs and pauses by itself
          when idle.
        </p>
      </div>
      {stored.data &&
        cloudProviders.map((provider) => (
          // A new key after every change starts each form afresh.
          <CloudProviderForm
            key={`${provider.id}-${stored.dataUpdatedAt}`}
            provider={provider}
            stored={stored.data[provider.id]}
            onChanged={changed}
          />
        ))}
    </section>
  );
}
