// The window's Proxy box: what its text asks of the crawls, and what of it the box shows and
// the settings keep, which is never a password. Pure.
#pragma once

#include <string>

#include "http/proxy_choice.h"

struct TProxyBox {
  TProxyRequest FRequest;  // for the crawls, a password included
  std::string FShown;      // for the box and the saved settings: FRequest without its password
};

// Reads the box's text: empty asks for the environment's proxies, "none" (any case) for a
// direct connection, anything else for the proxy at that address. A password in the address
// is taken out of what is shown; a text that is what `last` showed keeps `last`'s request,
// password and all. Raises ParseProxyAddress's failures for an address it cannot read.
TProxyBox ReadProxyBox(const std::string& text, const TProxyBox& last);
// The box for a request made elsewhere (the command line's --proxy or --no-proxy). Never
// fails.
TProxyBox ProxyBoxOf(const TProxyRequest& request);
