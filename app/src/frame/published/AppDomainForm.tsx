// An app's own domain: the record is asked while the form is open, and again every 15 s while DNS
// is awaited.
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
import { accountApi, type DomainRecord } from "../../hosted/accountApi";
import { hostedKeys } from "../../hosted/queries";
import { OpenButton } from "../../ui/ExternalLink";
import { domainBadge } from "./publishedTexts";

const POLL_MS = 15_000;
const button = "rounded border border-neutral-700 px-2 py-0.5 text-xs disabled:opacity-50";

export function AppDomainForm({ appId, attached }: { appId: string; attached: boolean }) {
  const queryClient = useQueryClient();
  const [open, setOpen] = useState(attached);
  const [field, setField] = useState("");
  const key = ["app-domain", appId] as const;
  const record = useQuery({
    queryKey: key,
    queryFn: () => accountApi.domain(appId),
    enabled: open,
    refetchInterval: (query) => (query.state.data?.state === "waiting" ? POLL_MS : false),
  });
  const set = useMutation({
    mutationFn: (domain: string | null) => accountApi.setDomain(appId, domain),
    onSuccess: (answer: DomainRecord) => {
      setField("");
      queryClient.setQueryData(key, answer);
      void queryClient.invalidateQueries({ queryKey: hostedKeys.myApps });
    },
  });

  if (!open)
    return (
      <button type="button" className="self-start text-sky-400 underline" onClick={() => setOpen(true)}>
        Use your own domain
      </button>
    );
  const domain = record.data?.domain;
  const error = set.error ?? record.error;
  return (
    <div className="flex flex-col gap-1">
      {domain ? (
        <>
          <div className="flex items-center gap-2">
            <span>{domain}</span>
            <span className="rounded bg-neutral-800 px-1">{domainBadge(record.data?.state ?? "")}</span>
            {record.data?.state === "active" ? (
              <OpenButton className={button} address={`https://${domain}`}>
                Open
              </OpenButton>
            ) : null}
            <button type="button" className={button} onClick={() => set.mutate(null)}>
              Remove domain
            </button>
          </div>
          {record.data?.state !== "active" ? (
            <p>
              Where you manage {domain}, add a <b>CNAME</b> record for it that points at{" "}
              <span className="select-all">{record.data?.target}</span>. {record.data?.detail}
            </p>
          ) : null}
        </>
      ) : (
        <form
          className="flex gap-1"
          onSubmit={(event) => {
            event.preventDefault();
            set.mutate(field.trim());
          }}
        >
          <input
            aria-label="Your domain"
            placeholder="vr.yourcompany.com"
            className="flex-1 rounded border border-neutral-700 bg-neutral-950 px-1"
            value={field}
            onChange={(event) => setField(event.target.value)}
          />
          <button type="submit" className={button} disabled={set.isPending || !field.trim()}>
            {set.isPending ? "Setting up…" : "Use this domain"}
          </button>
          <button type="button" className={button} onClick={() => setOpen(false)}>
            Cancel
          </button>
        </form>
      )}
      {error ? <p className="text-amber-400">{error.message}</p> : null}
    </div>
  );
}
