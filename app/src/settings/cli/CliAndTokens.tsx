// The last block of "Plugins and skills": the `quill` command and access tokens for other tools. A
// new token lives only in this block's state: never in the query or mutation cache, storage or logs.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useQuery } from "../../ui/queries";
import { useState, type FormEvent } from "react";
import { api, type TokenScope } from "../../agent";
import { agentSettingsKeys } from "../../agent/agentSettings";
import { hostedSettings } from "../../hosted/hostedSettings";
import { ErrorText } from "../../ui/ErrorText";
import { messageOf } from "../../ui/errorMessage";
import { ExternalLink } from "../../ui/ExternalLink";
import { useAction } from "../../ui/useAction";

const scopes: { value: TokenScope; label: string; allows: string }[] = [
  { value: "read", label: "Read", allows: " looks at projects and runs. " },
  { value: "run", label: "Run", allows: " also creates projects, edits files and starts runs. " },
  { value: "admin", label: "Admin", allows: " can also change plugins, sign-ins and settings." },
];

const button = "rounded border border-neutral-700 px-3 py-1 text-sm disabled:opacity-50";

function InstallCommand() {
  const client = useQueryClient();
  const cli = useQuery({ queryKey: agentSettingsKeys.cli, queryFn: api.cli.get });
  const install = useMutation({
    mutationFn: api.cli.install,
    onSuccess: () => client.invalidateQueries({ queryKey: agentSettingsKeys.cli }),
  });
  const installed = cli.data?.installed;
  return (
    <div className="flex flex-wrap items-center gap-2 text-sm">
      <button type="button" className={button} disabled={install.isPending} onClick={() => install.mutate()}>
        {installed === undefined ? "Install the quill command" : "Install the quill command again"}
      </button>
      {installed !== undefined && (
        <span>
          Installed at <code>{installed}</code>
        </span>
      )}
      {install.error && <span className="text-amber-300">{install.error.message}</span>}
    </div>
  );
}

/** A creation answer without its token: the token may exist, but nobody will ever see it. */
export const noTokenMessage =
  "The agent gave no token back. If a new token is listed, remove it and create another.";

function TokenList() {
  const client = useQueryClient();
  const tokens = useQuery({ queryKey: agentSettingsKeys.tokens, queryFn: api.tokens.list });
  const remove = useMutation({
    mutationFn: api.tokens.remove,
    onSuccess: () => client.invalidateQueries({ queryKey: agentSettingsKeys.tokens }),
  });
  const list = tokens.data ?? [];
  const failure = remove.error ?? tokens.error;
  if (tokens.isSuccess && list.length === 0) return <p className="text-sm">No access tokens.</p>;
  return (
    <>
      <ul className="flex flex-col gap-1 text-sm">
        {list.map((token) => (
          <li key={token.id} className="flex items-center gap-2">
            <span className="font-medium">{token.name}</span>
            <span className="text-neutral-500">
              {token.scope} · {token.createdAt.slice(0, 10)}
            </span>
            <button type="button" title="Remove" aria-label="Remove" onClick={() => remove.mutate(token.id)}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <ErrorText error={failure ? messageOf(failure) : null} />
    </>
  );
}

function CreateToken() {
  const client = useQueryClient();
  const [name, setName] = useState("");
  const [scope, setScope] = useState<TokenScope>("run");
  const [shown, setShown] = useState<string | null>(null);
  // Called directly rather than through a mutation, so the secret never enters a cache.
  const create = useAction(async () => {
    setShown(null);
    try {
      const { token } = await api.tokens.create(name, scope);
      if (token === "") throw new Error(noTokenMessage);
      setShown(token);
      setName("");
    } finally {
      void client.invalidateQueries({ queryKey: agentSettingsKeys.tokens });
    }
  });
  const creating = create.busy;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() !== "" && !creating) void create.run();
  };
  return (
    <>
      <form className="flex flex-wrap items-center gap-2 text-sm" onSubmit={submit}>
        <input
          className="rounded border border-neutral-700 bg-transparent px-2 py-1"
          placeholder="What it is for"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <select
          aria-label="Scope"
          className="rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
          value={scope}
          onChange={(event) => setScope(event.target.value as TokenScope)}
        >
          {scopes.map((option) => (
            <option key={option.value} value={option.value}>
              {option.label}
            </option>
          ))}
        </select>
        <button type="submit" className={button} disabled={name.trim() === "" || creating}>
          Create token
        </button>
      </form>
      {shown !== null && (
        <p className="text-sm">
          Copy it now, it is shown only once: <code className="select-all break-all">{shown}</code>
        </p>
      )}
      <ErrorText error={create.error} />
    </>
  );
}

export function CliAndTokens() {
  return (
    <section className="flex flex-col gap-3">
      <h3 className="font-semibold">Use Quillmoor from other tools</h3>
      <p className="text-sm text-neutral-400">
        The <code>quill</code> command works in a terminal and in scripts. Other AI agents (Claude Code, Codex
        and others) can build with Quillmoor through its MCP server: <code>quill mcp</code>.{" "}
        <ExternalLink address={`${hostedSettings.webApiBase}/docs/use-with-ai-agents`}>
          How to set it up
        </ExternalLink>
      </p>
      <InstallCommand />
      <h4 className="font-semibold">Access tokens</h4>
      <p className="text-sm text-neutral-400">
        For a script or an agent that calls the local API itself.{" "}
        {scopes.map((option) => (
          <span key={option.value}>
            <b>{option.label}</b>
            {option.allows}
          </span>
        ))}
      </p>
      <TokenList />
      <CreateToken />
    </section>
  );
}
