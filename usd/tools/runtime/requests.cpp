/*
 * Parses a request line, runs the handler its "op" names and wraps the result, or the failure, as
 * one JSON line. Scene requests share the scenes_ cache, so a later request can reuse a scene
 * opened earlier. Exceptions from the handlers become answers here, with a status the caller can
 * act on.
 */
#include "requests.hpp"

#include "views.hpp"
#include "writes.hpp"

namespace usd::runtime {

std::string Requests::answer(const std::string& line) {
  // Declared outside the try so that failure answers can carry it; it stays null when the line
  // does not parse.
  Json id;
  try {
    Json request = Json::parse(line);
    if (!request.is_object()) throw RequestError(400, "A request is a JSON record.");
    id = request.value("id", Json());
    std::string op = requestText(request, "op");
    Json answer;
    if (op == "status") {
      answer = {{"available", true}};
    } else if (op == "files") {
      answer = filesView(*scenes_.get(requestText(request, "root"), requestText(request, "path")));
    } else if (op == "read") {
      Json query = request.value("query", Json::object());
      std::string root = requestText(request, "root"), path = requestText(request, "path");
      answer = isUsdPath(path) ? readView(*scenes_.get(root, path), query)
                               : fileSummary(ProjectFiles(root), path, query);
    } else if (op == "preview") {
      answer = preview(scenes_, requestText(request, "root"), requestText(request, "path"),
                       request.value("revision", Json()));
    } else if (op == "write") {
      answer =
          write(scenes_, requestText(request, "root"), request.value("request", Json::object()));
    } else {
      throw RequestError(400, "Unknown request " + op + ".");
    }
    // Bytes that are not UTF-8 are replaced instead of making dump throw, and the indent of -1
    // keeps the answer on one line.
    return Json({{"id", id}, {"ok", true}, {"answer", answer}})
        .dump(-1, ' ', false, Json::error_handler_t::replace);
  } catch (const RequestError& e) {
    // The specific types are caught before std::exception, their base, which would otherwise take
    // them and answer 500.
    return Json({{"id", id}, {"ok", false}, {"status", e.status}, {"message", e.what()}}).dump();
  } catch (const Json::exception& e) {
    return Json({{"id", id},
                 {"ok", false},
                 {"status", 400},
                 {"message", "The request could not be read."}})
        .dump();
  } catch (const std::exception& e) {
    return Json({{"id", id}, {"ok", false}, {"status", 500}, {"message", e.what()}})
        .dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace usd::runtime
